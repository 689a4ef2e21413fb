qf_target_units(App UNITS desktop_map_html)

# The page's style sheet and script stay real files, embedded at build time.
qt_add_resources(App "chart_page"
  PREFIX "/qf/chart_page"
  BASE ${CMAKE_CURRENT_LIST_DIR}/page
  FILES
    ${CMAKE_CURRENT_LIST_DIR}/page/chart_page.css
    ${CMAKE_CURRENT_LIST_DIR}/page/chart_page_map.js
    ${CMAKE_CURRENT_LIST_DIR}/page/chart_page_layers.js
    ${CMAKE_CURRENT_LIST_DIR}/page/chart_page_camera.js
    ${CMAKE_CURRENT_LIST_DIR}/page/chart_page_overlays.js
    ${CMAKE_CURRENT_LIST_DIR}/page/chart_page_particles.js
    ${CMAKE_CURRENT_LIST_DIR}/page/chart_page_events.js)
