# meresszim_package_version(OUT BASE TABLE SHIPPED_TABLE TIME): the Debian version of the package.
# With the shipped model it is BASE. With another table it is BASE+tanar<TIME>.<fingerprint>,
# TIME the build's UTC time as YYYYMMDDHHMMSS and the fingerprint the first eight hex digits of
# the table's SHA-256: apt installs such a package over the shipped one of the same BASE and
# over a teacher's build made earlier, whatever its table, and a later release of the program
# over both. The fingerprint tells two tables apart and reveals nothing of either.
function(meresszim_package_version out base table shipped time)
  get_filename_component(table ${table} ABSOLUTE BASE_DIR "${PROJECT_SOURCE_DIR}")
  file(SHA256 ${table} table_hash)
  file(SHA256 ${shipped} shipped_hash)
  if(table_hash STREQUAL shipped_hash)
    set(${out} ${base} PARENT_SCOPE)
  else()
    string(SUBSTRING ${table_hash} 0 8 fingerprint)
    set(${out} "${base}+tanar${time}.${fingerprint}" PARENT_SCOPE)
  endif()
endfunction()
