qf_add_test(team_share_service_test SOURCES team_share_service_test.cpp
  ${CMAKE_SOURCE_DIR}/tests/core/data/services/sharing/team_profile.h
  LIBS qf_team_fakes)
qf_add_test(account_view_model_test SOURCES account_view_model_test.cpp
  ${CMAKE_SOURCE_DIR}/tests/core/data/services/sharing/team_profile.h
  LIBS qf_team_fakes)
qf_add_test(account_sections_test SOURCES account_sections_test.cpp
  ${CMAKE_SOURCE_DIR}/tests/core/data/services/sharing/team_profile.h
  LIBS qf_team_fakes)
