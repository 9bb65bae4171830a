# The layers of the code, lowest first. A file may include headers of its own layer and of the
# layers before it, never of a later one; tests/layer_includes.cmake checks every #include.
# Each entry: layer name, then its folders. Every layer is one library (quarn_<layer>),
# linked only to the layer before it.
set(QUARN_LAYERS base platform storage i18n services providers controllers ui app)
set(QUARN_LAYER_base models utils)
set(QUARN_LAYER_platform platform)
set(QUARN_LAYER_storage storage)
set(QUARN_LAYER_i18n i18n)
set(QUARN_LAYER_services services)
set(QUARN_LAYER_providers providers)
set(QUARN_LAYER_controllers controllers)
set(QUARN_LAYER_ui views widgets ui)
set(QUARN_LAYER_app app host tools)
