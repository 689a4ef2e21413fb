qf_target_units(quillfin_core UNITS map_annotation map_route FILES ordered_table.h)
