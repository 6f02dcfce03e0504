# Qt channel views, their container and the parameter dialogs.
add_library(tarvell_view
  ${CMAKE_CURRENT_LIST_DIR}/ParamDialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SetMVDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SetSpeedDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SetLvBoDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CalibrateSpeedDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SetExpGainDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MyView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DrawView.cpp
)
target_include_directories(tarvell_view PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(tarvell_view PUBLIC tarvell_plot tarvell_gfx_qt tarvell_qtcommon Qt6::Widgets)
