# Checks the Windows build of the library from its PE tables (objdump -p): the export
# table holds exactly the C interface, and the import table names only DLLs that come
# with Windows, so no MinGW runtime DLL has to ship beside it.
#   cmake -DOBJDUMP=<objdump> -DLIBRARY=<TolvaSDK.dll> -P check_dll_tables.cmake
cmake_minimum_required(VERSION 3.25)

set(expected_exports
  create_computation delete_computation handle_data set_model_type get_model_type
  is_data_needed set_on_snc_ready set_on_imu_acc_ready set_on_imu_gyro_ready
  set_on_imu_quaternion_ready set_on_pressure_ready set_on_gesture_ready
  set_on_airmouse_button_changed set_on_navigation_ready set_on_embedded_levitap_ready
  enable_recording disable_recording is_recording_enabled start_recording stop_recording
  record_pressure record_event get_json_recording fill_json_buffer free_shared_buffer
  get_firmware_command free_firmware_buffer)
# Lower case; the API sets (api-ms-win-*) are Windows' own too.
set(system_dlls kernel32.dll msvcrt.dll ucrtbase.dll ntdll.dll advapi32.dll user32.dll bcrypt.dll ws2_32.dll)

execute_process(COMMAND ${OBJDUMP} -p ${LIBRARY} OUTPUT_VARIABLE dump ERROR_VARIABLE error RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${LIBRARY} failed: ${error}")
endif()
set(failures "")

# The export names follow the "[Ordinal/Name Pointer] Table" line, one "[  n] name" line
# each, up to the next empty line.
string(FIND "${dump}" "[Ordinal/Name Pointer] Table" start)
set(exports "")
if(start GREATER_EQUAL 0)
  string(SUBSTRING "${dump}" ${start} -1 table)
  string(FIND "${table}" "\n\n" end)
  string(SUBSTRING "${table}" 0 ${end} table)
  string(REGEX MATCHALL "\\[ *[0-9]+\\][^\n]*" lines "${table}")
  foreach(line IN LISTS lines)
    string(REGEX MATCH "[^ \t]+$" name "${line}")
    list(APPEND exports ${name})
  endforeach()
endif()
list(LENGTH exports count)
set(missing ${expected_exports})
list(REMOVE_ITEM missing ${exports})
set(extra ${exports})
list(REMOVE_ITEM extra ${expected_exports})
list(REMOVE_DUPLICATES exports)
list(LENGTH exports unique_count)
if(missing)
  string(APPEND failures "exports missing: ${missing}\n")
endif()
if(extra)
  string(APPEND failures "unexpected exports: ${extra}\n")
endif()
if(NOT unique_count EQUAL count)
  string(APPEND failures "an export is listed twice\n")
endif()

string(REGEX MATCHALL "DLL Name: [^\n]+" import_lines "${dump}")
set(imports "")
foreach(line IN LISTS import_lines)
  string(REGEX REPLACE "^DLL Name: *" "" name "${line}")
  string(STRIP "${name}" name)
  string(TOLOWER "${name}" lower)
  list(APPEND imports ${name})
  list(FIND system_dlls ${lower} known)
  if(known EQUAL -1 AND NOT lower MATCHES "^api-ms-win-")
    string(APPEND failures "imports ${name}, which is no Windows system DLL\n")
  endif()
endforeach()
if(NOT imports)
  string(APPEND failures "no import table found\n")
endif()

if(failures)
  message(FATAL_ERROR "${LIBRARY}:\n${failures}")
endif()
message(STATUS "${count} exports, the C interface exactly; imports: ${imports}")
