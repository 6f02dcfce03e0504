add_executable(test_plot
  ${CMAKE_CURRENT_LIST_DIR}/test_plot_logic.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_plot_paint.cpp
)
target_include_directories(test_plot PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(test_plot PRIVATE tarvell_plot GTest::gtest_main)
gtest_discover_tests(test_plot DISCOVERY_MODE PRE_TEST
  PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen)
