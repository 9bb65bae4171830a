# The scheme of the application's links (sign-in and e-mail callbacks) for a backend address:
# exactly the development backend's address gives the development scheme, so a development build
# never takes the installed application's links; any other address gives the product's scheme.
function(quarn_deep_link_scheme url out)
  if(url STREQUAL "http://localhost:54321")
    set(${out} ioquarndev PARENT_SCOPE)
  else()
    set(${out} ioquarn PARENT_SCOPE)
  endif()
endfunction()
