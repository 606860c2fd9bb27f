/*
 * Builds the XML ImageDescription that the stack writer stores on each page and the reader parses
 * by line position.
 */
#include "foundation/tiff/CubeDescription.h"

#include <locale>
#include <sstream>

std::string CubeDescriptionText(const qlmCubeDescription (&axes)[3])
{
  std::ostringstream text;
  // The classic locale writes sizes and spacings with '.' and no digit grouping, whatever the
  // global locale.
  text.imbue(std::locale::classic());
  text << "<?xml version = \"1.0\" standalone = \"yes\"?>\n"
       << "<!DOCTYPE IMAGEDESCRIPTION[\n"
       << "<!ELEMENT DATACUBE (VERSION, DIMENSION+)>\n"
       << "<!ELEMENT VERSION (MAJOR, MINOR)>\n"
       << "<!ELEMENT MAJOR (#PCDATA)>\n"
       << "<!ELEMENT MINOR (#PCDATA)>\n"
       << "<!ELEMENT DIMENSION (LABEL,SIZE,GRIDSPACEING)>\n"
       << "<!ELEMENT LABEL (#PCDATA)>\n"
       << "<!ELEMENT SIZE (#PCDATA)>\n"
       << "<!ELEMENT GRIDSPACEING (#PCDATA)>\n"
       << "]>\n"
       << "<IMAGEDESCRIPTION>\n"
       << "   <VERSION>\n"
       << "       <MAJOR>0</MAJOR>\n"
       << "       <MINOR>1</MINOR>\n"
       << "   </VERSION>\n";
  for (const qlmCubeDescription& axis : axes) {
    text << "   <DIMENSION> \n"
         << "       <LABEL>" << axis.label << "</LABEL>\n"
         << "       <SIZE>" << axis.size << "</SIZE>\n"
         << "       <GRIDSPACEING>" << axis.gridSpacing << "</GRIDSPACEING>\n"
         << "   </DIMENSION>\n";
  }
  text << "</IMAGEDESCRIPTION>\n";
  return text.str();
}
