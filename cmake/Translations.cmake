# The translation template: `cmake --build build --target vivenza_translation_template`
# (or `make translations`) has lupdate collect every text the program shows
# through tr() into build/vivenza.ts, the file translators start from. A
# finished translation, compiled with lrelease to vivenza_<language>.qm, is
# read from share/vivenza/translations (or $VIVENZA_TRANSLATIONS).
find_program(VIVENZA_LUPDATE NAMES lupdate lupdate-qt6
    HINTS ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_BINS} /usr/lib/qt6/bin
    DOC "Qt's lupdate, which writes the translation template")
find_program(VIVENZA_LRELEASE NAMES lrelease lrelease-qt6
    HINTS ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_BINS} /usr/lib/qt6/bin
    DOC "Qt's lrelease, which compiles translations")

set(VIVENZA_TRANSLATION_TEMPLATE ${CMAKE_BINARY_DIR}/vivenza.ts)
# Every source folder: the tools' panes have texts of their own.
set(VIVENZA_LUPDATE_ARGUMENTS -silent -locations relative -no-obsolete -extensions cpp,h
    ${CMAKE_SOURCE_DIR}/src)

if(VIVENZA_LUPDATE)
    add_custom_target(vivenza_translation_template
        # A template holds only what the sources say now: start afresh.
        COMMAND ${CMAKE_COMMAND} -E rm -f ${VIVENZA_TRANSLATION_TEMPLATE}
        COMMAND ${VIVENZA_LUPDATE} ${VIVENZA_LUPDATE_ARGUMENTS} -ts ${VIVENZA_TRANSLATION_TEMPLATE}
        BYPRODUCTS ${VIVENZA_TRANSLATION_TEMPLATE}
        COMMENT "Writing the translation template vivenza.ts"
        VERBATIM)
else()
    add_custom_target(vivenza_translation_template
        COMMAND ${CMAKE_COMMAND} -E echo "lupdate was not found: install qt6-l10n-tools"
        COMMAND ${CMAKE_COMMAND} -E false
        VERBATIM)
endif()
