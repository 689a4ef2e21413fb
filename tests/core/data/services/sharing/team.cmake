qf_add_test(team_clients_test SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/membership_service_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/team_events_service_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/team_profile.h ${CMAKE_CURRENT_LIST_DIR}/signed_in_fixture.h
  LIBS qf_team_fakes)
