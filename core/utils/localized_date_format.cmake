# Dates written for the reader's locale, through ICU.
qf_target_units(quillfin_core UNITS localized_date_format)
