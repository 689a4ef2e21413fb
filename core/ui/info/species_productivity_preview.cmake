# The fish guide's productivity preview of one species.
qf_target_units(quillfin_core UNITS species_productivity_preview)
