# A ping sent with curl (with the access token) to a fresh agent server is answered byte for byte.
set(expected [[{"jsonrpc":"2.0","id":1,"result":{}}]])
execute_process(COMMAND ${SERVER} ${CURL} -s -X POST {url} -H {authorization} -H "Content-Type: application/json"
                        -d [[{"jsonrpc":"2.0","id":1,"method":"ping"}]]
                OUTPUT_VARIABLE answer RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "curl failed: ${result}")
endif()
if(NOT answer STREQUAL expected)
  message(FATAL_ERROR "unexpected answer: '${answer}'")
endif()
message(STATUS "curl ping answered ${answer}")
