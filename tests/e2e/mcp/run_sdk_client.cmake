# Installs the pinned client from the lock file (the local npm cache is used when it has the packages),
# then runs the client script against a fresh agent server.
execute_process(COMMAND ${NPM} ci --prefer-offline --no-audit --no-fund --loglevel=error
                WORKING_DIRECTORY ${WORKDIR} RESULT_VARIABLE installed)
if(NOT installed EQUAL 0)
  message(FATAL_ERROR "npm ci failed: ${installed}")
endif()
execute_process(COMMAND ${SERVER} ${NODE} ${WORKDIR}/sdk_client.mjs
                WORKING_DIRECTORY ${WORKDIR} RESULT_VARIABLE passed)
if(NOT passed EQUAL 0)
  message(FATAL_ERROR "The MCP client run failed: ${passed}")
endif()
