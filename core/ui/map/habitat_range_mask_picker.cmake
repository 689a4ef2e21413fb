# The range-mask picker's habitat form for a species' suitability layer.
qf_target_units(quillfin_core UNITS pickers/habitat_range_mask_picker)
