# The heads-up display over the chart, its view model and its map button.
qf_target_units(quillfin_core
  UNITS controls/heads_up_display view_models/heads_up_display_view_model
    controls/toggle_heads_up_display_button)
