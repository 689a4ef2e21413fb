qf_target_units(quillfin_core
  UNITS app_lifecycle clock geo key_value_store sqlite_key_value_store method_channel number_text
    ordered_json query_decode
  FILES rounding.h
  UNITS secure_store
  FILES value_notifier.h co_return_copy.h foreign_objects.h)
