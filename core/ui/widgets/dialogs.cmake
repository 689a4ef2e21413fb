# The confirm and input dialogs and the inline coordinate editor.
qf_target_units(quillfin_core UNITS app_dialogs editable_coordinate_text)
