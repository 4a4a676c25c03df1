# Stops the build when one of FILES (a list) names the Linux host: the desktop presenter is drawn
# for any host, and what joins it to the Linux one lives in platform/desktop/linux.
foreach(_file IN LISTS FILES)
  file(STRINGS "${_file}" _uses REGEX "platform/linux/|linuxhost::")
  if(_uses)
    message(FATAL_ERROR "${_file} uses the Linux host (${_uses}); that belongs in platform/desktop/linux")
  endif()
endforeach()
