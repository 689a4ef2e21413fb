# The selected marked point's sheet over the chart and its distance line.
qf_target_units(quillfin_core
  UNITS view_models/point_details_view_model controls/point_details_sheet controls/sheet_icons)
