add_executable(test_plot
  ${CMAKE_CURRENT_LIST_DIR}/test_plot_logic.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_plot_paint.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_plot_suggest.cpp
  # The generator's model, compiled in: the suggestion is tried on its posts (and on the
  # lumped-mass model's, tarvell_postsim).
  ${PROJECT_SOURCE_DIR}/tools/gen/PostSignal.cpp
  ${PROJECT_SOURCE_DIR}/tools/gen/Analysis.cpp
)
target_include_directories(test_plot PRIVATE ${CMAKE_CURRENT_LIST_DIR} ${PROJECT_SOURCE_DIR}/tools)
target_link_libraries(test_plot PRIVATE tarvell_plot tarvell_postsim GTest::gtest_main)
gtest_discover_tests(test_plot DISCOVERY_MODE PRE_TEST
  PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen)
target_sources(test_plot PRIVATE ${CMAKE_CURRENT_LIST_DIR}/test_plot_history.cpp)
