qf_add_test(team_clients_test SOURCES membership_service_test.cpp team_events_service_test.cpp
  team_profile.h signed_in_fixture.h
  LIBS qf_team_fakes)
