add_executable(test_view
  ${CMAKE_CURRENT_LIST_DIR}/test_view_main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_view_dialogs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_view_widgets.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_view_plot.cpp
)
target_link_libraries(test_view PRIVATE tarvell_view tarvell_cli tarvell_test_support Qt6::Test
  GTest::gtest)
gtest_discover_tests(test_view DISCOVERY_MODE PRE_TEST
  PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen)
