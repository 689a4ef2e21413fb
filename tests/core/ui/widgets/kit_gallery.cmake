# Renders the interface kit into PNGs under <build>/kit-gallery for looking at.
qf_add_test(kit_gallery_test SOURCES kit_gallery_test.cpp)
