# The route builder's bar and the selected route's bar over the chart.
qf_target_units(quillfin_core UNITS controls/route_sheets)
