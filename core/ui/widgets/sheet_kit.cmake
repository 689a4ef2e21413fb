# The bottom sheet kit: the dismissible sheet and its rules, the standard header and the pieces
# that fill a sheet.
qf_target_units(quillfin_core
  UNITS sheet_behaviour dismissible_bottom_sheet sheet_header sheet_parts)
