# usbi2c-sim: the firmware model behind a virtual HID device made through
# /dev/uhid (Linux only).
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  # The uhid device, as a library so its tests open it in-process.
  add_library(usbi2c_uhid STATIC ${CMAKE_CURRENT_LIST_DIR}/uhid_device.cpp)
  target_include_directories(usbi2c_uhid PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_link_libraries(usbi2c_uhid PRIVATE usbi2c_options)

  add_executable(usbi2c-sim ${CMAKE_CURRENT_LIST_DIR}/usbi2c_sim_main.cpp)
  target_compile_definitions(usbi2c-sim PRIVATE USBI2C_VERSION="${PROJECT_VERSION}")
  target_link_libraries(usbi2c-sim PRIVATE usbi2c_uhid usbi2c_sim usbi2c_device usbi2c_options)
endif()
