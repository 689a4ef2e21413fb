# The ship instruments settings: sources, scan, priority lists and one card per source.
qf_target_units(quillfin_core UNITS instruments_settings_section instruments_source_card)
