qf_add_test(app_desktop_map_html_test APP SOURCES desktop_map_html_test.cpp)
qf_add_test(app_chart_page_test WEBVIEW SOURCES chart_page_test.cpp LIBS PkgConfig::SPNG)

# The page script's pure parts.
qf_add_page_script_test(chart_page_particles_node_test chart_page_particles.test.mjs)
