# Writes the site's service worker with its cache named after a digest of every other file of
# the site: any change to the site changes the worker, which the browser then installs, and
# which replaces what the old one kept.
#   cmake -DSITE=DIR -DTEMPLATE=FILE -DFILES="a;b;..." -P service_worker.cmake
set(all "")
foreach(name IN LISTS FILES)
  file(SHA256 "${SITE}/${name}" digest)
  string(APPEND all "${digest} ${name}\n")
endforeach()
string(SHA256 digest "${all}")
string(SUBSTRING "${digest}" 0 16 digest)
set(QUENMOOR_WEB_CACHE "quenmoor-${digest}")
list(TRANSFORM FILES PREPEND "'")
list(TRANSFORM FILES APPEND "'")
list(JOIN FILES ", " QUENMOOR_WEB_FILES)
configure_file("${TEMPLATE}" "${SITE}/service-worker.js" @ONLY)
