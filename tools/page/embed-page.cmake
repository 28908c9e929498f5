# Writes the report page's template into a C++ header as one raw string, REPORT_TEMPLATE, so
# that the page is kept and edited as a page. Run by the build whenever the template changes:
#   cmake -DPAGE=report-template.html -DHEADER=ReportTemplate.h -P embed-page.cmake
file(READ "${PAGE}" page)
set(delimiter "ostrevel-page")
string(FIND "${page}" ")${delimiter}\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${PAGE} holds the raw string's closing \")${delimiter}\"")
endif()
file(WRITE "${HEADER}.new"
     "// Made by tools/page/embed-page.cmake from ${PAGE}: edit the page, not this.\n"
     "#ifndef OSTREVEL_TOOLS_REPORTTEMPLATE_H\n#define OSTREVEL_TOOLS_REPORTTEMPLATE_H\n"
     "namespace host {\ninline constexpr char REPORT_TEMPLATE[] = R\"${delimiter}(${page})${delimiter}\";\n"
     "}  // namespace host\n#endif\n")
file(COPY_FILE "${HEADER}.new" "${HEADER}" ONLY_IF_DIFFERENT)
file(REMOVE "${HEADER}.new")
