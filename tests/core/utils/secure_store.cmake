qf_add_test(secure_store_keyring_test SOURCES secure_store_keyring_test.cpp)
# The same tests inside a D-Bus session with a real gnome-keyring, answering and hung.
foreach(_qf_mode answering hung)
  add_test(NAME secure_store_keyring_${_qf_mode}
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/keyring_session.sh ${_qf_mode} $<TARGET_FILE:secure_store_keyring_test>)
  set_tests_properties(secure_store_keyring_${_qf_mode} PROPERTIES LABELS unit TIMEOUT 120
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QF_TEST=1")
endforeach()
