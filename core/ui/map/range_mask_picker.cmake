# The range-mask control of the chart, its sliders and the value-to-track maths.
qf_target_units(quillfin_core
  UNITS pickers/range_maths pickers/range_sliders pickers/range_mask_picker)
