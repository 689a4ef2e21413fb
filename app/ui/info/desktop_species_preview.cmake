# The species preview's map page in a web view.
qf_target_units(App UNITS desktop_species_preview)
