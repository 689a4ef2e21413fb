qf_target_units(quillfin_core
  FILES cloud_errors.h
  UNITS identity_answers auth_service backend_records backend_api_client)
