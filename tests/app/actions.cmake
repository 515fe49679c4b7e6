# The six bridge actions through the real window, offscreen.
usbi2c_add_gui_test(actions_test ${CMAKE_CURRENT_LIST_DIR}/actions_test.cpp)
