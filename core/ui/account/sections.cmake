qf_target_units(quillfin_core
  UNITS account_icons
  FILES dialog_closed.h
  UNITS closing_dialog team_settings_section account_settings_section)
