# Checks the resources of the built Pelnor.exe with wrestool (icoutils).
find_program(PELNOR_PYTHON3 NAMES python3 NO_CMAKE_FIND_ROOT_PATH REQUIRED)
add_test(NAME resources COMMAND ${PELNOR_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/check_resources.py $<TARGET_FILE:Pelnor>)
