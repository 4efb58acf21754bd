# Writes Velant's AppStream metadata from velant.metainfo.xml.in; included by the build and run
# by the packaging test with "cmake -P". AppStream takes a screenshot only with its picture at a
# web address, so the screenshots are listed only when SCREENSHOTS_URL names the folder they are
# published in (as mesh.png, preview.png and fullsize.png).
# In: TEMPLATE, OUTPUT, SCREENSHOTS_URL (may be empty).
set(shots
  "mesh|The two pictures with their meshes, each point on the same feature in both"
  "preview|The preview of the morph, its slider halfway"
  "fullsize|The mesh of a large picture edited at its real size")
set(VELANT_SCREENSHOTS "")
if(SCREENSHOTS_URL)
  string(REGEX REPLACE "/+$" "" base "${SCREENSHOTS_URL}")
  set(type default)
  foreach(shot IN LISTS shots)
    string(REPLACE "|" ";" parts "${shot}")
    list(GET parts 0 name)
    list(GET parts 1 caption)
    string(APPEND VELANT_SCREENSHOTS "
    <screenshot type=\"${type}\">
      <caption>${caption}</caption>
      <image>${base}/${name}.png</image>
    </screenshot>")
    set(type extra)
  endforeach()
  set(VELANT_SCREENSHOTS "
  <screenshots>${VELANT_SCREENSHOTS}
  </screenshots>")
endif()
configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
