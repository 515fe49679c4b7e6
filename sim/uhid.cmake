# usbi2c-sim: the firmware model behind a virtual HID device made through
# /dev/uhid (Linux only).
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  add_executable(usbi2c-sim
    ${CMAKE_CURRENT_LIST_DIR}/usbi2c_sim_main.cpp
    ${CMAKE_CURRENT_LIST_DIR}/uhid_device.cpp)
  target_link_libraries(usbi2c-sim PRIVATE usbi2c_sim usbi2c_device usbi2c_options)
endif()
