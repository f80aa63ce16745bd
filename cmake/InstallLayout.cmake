# Where `cmake --install` puts things: the Debian layout through GNUInstallDirs, and one folder
# that is the installed program's folder. The program finds its help file "beside the program"
# as it does in the build folder, so the real executable lives in MERESSZIM_INSTALL_PROGRAMDIR
# (libexec/meresszim) with a link to Sugo.chm, and /usr/bin/meresszim is a link to it; Qt resolves
# that link when it reports the program's folder. The program's folder holds no "Adatok": the
# sample designs go to share/meresszim/Adatok and each user gets an "Adatok" of their own
# (src/platform/data_folder.h).
include(GNUInstallDirs)

set(MERESSZIM_INSTALL_PROGRAMDIR ${CMAKE_INSTALL_LIBEXECDIR}/meresszim)
set(MERESSZIM_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/meresszim)
set(MERESSZIM_INSTALL_SAMPLESDIR meresszim/Adatok)  # below the data root (share)

# The sample designs seen from the program's folder, so that an installed tree can be moved.
file(RELATIVE_PATH MERESSZIM_SAMPLES_FROM_PROGRAM
  ${CMAKE_INSTALL_PREFIX}/${MERESSZIM_INSTALL_PROGRAMDIR}
  ${CMAKE_INSTALL_FULL_DATADIR}/${MERESSZIM_INSTALL_SAMPLESDIR})

# meresszim_install_symlink(LINK TARGET): installs the symbolic link LINK (below the prefix)
# pointing at TARGET (below the prefix), written relative to the link's folder.
function(meresszim_install_symlink link target)
  get_filename_component(link_dir "/${link}" DIRECTORY)
  file(RELATIVE_PATH relative "${link_dir}" "/${target}")
  install(CODE "
    set(link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${link}\")
    get_filename_component(link_dir \"\${link}\" DIRECTORY)
    file(MAKE_DIRECTORY \"\${link_dir}\")
    message(STATUS \"Installing: \${link} -> ${relative}\")
    file(CREATE_LINK \"${relative}\" \"\${link}\" SYMBOLIC)")
endfunction()
