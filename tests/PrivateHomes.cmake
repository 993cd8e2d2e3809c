# Run by the test PrivateHomes before the script tests: makes each of their
# home folders anew, empty. HOMES is the folder that holds them, TESTS their
# names separated by "|".
file(REMOVE_RECURSE ${HOMES})
string(REPLACE "|" ";" _tests "${TESTS}")
foreach(_test IN LISTS _tests)
  file(MAKE_DIRECTORY ${HOMES}/${_test})
endforeach()
