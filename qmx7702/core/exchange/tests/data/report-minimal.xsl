<?xml version="1.0" encoding="utf-8"?>
<!-- The least a report style sheet does: names, attributes and a loop over the measurements.
     It asks for Latin-1 output, which the renderer overrides with UTF-8. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="html" encoding="ISO-8859-1"/>
  <xsl:template match="/KYRODOC">
    <html>
      <head><title>Report</title></head>
      <body>
        <h1><xsl:value-of select="@Name"/></h1>
        <p class="dut"><xsl:value-of select="DUTInfo/General/@Manufacturer"/></p>
        <xsl:for-each select="MeasurementList/Measurement">
          <p class="m"><xsl:value-of select="@InstrumentSN"/> &#937; <xsl:value-of select="Configurations/@SourceConnected"/></p>
        </xsl:for-each>
      </body>
    </html>
  </xsl:template>
</xsl:stylesheet>
