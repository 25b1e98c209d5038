<?xml version="1.0" encoding="UTF-8"?>
<!-- QMX7702 measurement report: the report data of a test as a page for the browser. The page
     stands alone in its report folder beside its images and "Logo.gif". -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="html" encoding="UTF-8" indent="yes" doctype-system="about:legacy-compat"/>

  <xsl:template match="/KYRODOC">
    <html>
      <head>
        <title>Measurement Report</title>
        <style>
          body { font-family: "DejaVu Sans", Arial, sans-serif; font-size: 10pt; color: #1b2733; margin: 24px 32px; }
          header { display: flex; align-items: center; gap: 24px; border-bottom: 2px solid #0b2a4a; padding-bottom: 12px; }
          header img { height: 77px; }
          h1 { font-size: 18pt; margin: 0; color: #0b2a4a; }
          h2 { font-size: 13pt; color: #0b2a4a; border-bottom: 1px solid #9fb3c8; margin-top: 28px; padding-bottom: 2px; }
          h3 { font-size: 11pt; margin: 16px 0 6px 0; }
          p.created { margin: 4px 0 0 0; color: #4a5a6a; }
          table { border-collapse: collapse; margin: 4px 0 8px 0; }
          th, td { border: 1px solid #c7d2dd; padding: 3px 8px; text-align: left; vertical-align: top; }
          th { background: #eef3f8; font-weight: normal; color: #33475b; }
          table.fields th { width: 170px; }
          div.measurement { page-break-inside: avoid; }
          div.images img { display: block; margin: 8px 0; max-width: 100%; border: 1px solid #c7d2dd; }
          ul.notes { margin: 2px 0 8px 0; padding-left: 20px; }
          footer { margin-top: 32px; border-top: 1px solid #9fb3c8; padding-top: 6px; color: #6a7a8a; font-size: 8pt; }
        </style>
      </head>
      <body>
        <header>
          <img src="Logo.gif" alt="Logo"/>
          <div>
            <h1>Measurement Report</h1>
            <p class="created">Created: <xsl:value-of select="@Creation"/></p>
          </div>
        </header>
        <xsl:apply-templates select="DUTInfo"/>
        <xsl:apply-templates select="MeasurementList"/>
        <footer>
          <xsl:value-of select="@Name"/>, version <xsl:value-of select="@Version"/>.
          Dates are written as <xsl:value-of select="@DateFormat"/>, times as <xsl:value-of select="@TimeFormat"/>.
        </footer>
      </body>
    </html>
  </xsl:template>

  <xsl:template match="DUTInfo">
    <h2>Nameplate (DUT) Information</h2>
    <table class="fields">
      <xsl:for-each select="General">
        <tr><th>Type</th><td><xsl:value-of select="@Type"/></td></tr>
        <tr><th>Built</th><td><xsl:value-of select="@Built"/></td></tr>
        <tr><th>Serial Number</th><td><xsl:value-of select="@SerialNumber"/></td></tr>
        <tr><th>Manufacturer</th><td><xsl:value-of select="@Manufacturer"/></td></tr>
        <tr><th>Description</th><td><xsl:value-of select="@Description"/></td></tr>
        <tr><th>User</th><td><xsl:value-of select="@User"/></td></tr>
        <tr><th>Location</th><td><xsl:value-of select="@Location"/></td></tr>
        <tr><th>Inventory Number</th><td><xsl:value-of select="@InventoryNumber"/></td></tr>
      </xsl:for-each>
      <xsl:for-each select="Auxiliary/*[@Title != '' or @Content != '']">
        <tr><th><xsl:value-of select="@Title"/></th><td><xsl:value-of select="@Content"/></td></tr>
      </xsl:for-each>
    </table>
    <xsl:apply-templates select="Notes"/>
  </xsl:template>

  <xsl:template match="Notes">
    <xsl:if test="Line">
      <h3>Notes</h3>
      <ul class="notes">
        <xsl:for-each select="Line"><li><xsl:value-of select="@Value"/></li></xsl:for-each>
      </ul>
    </xsl:if>
  </xsl:template>

  <xsl:template match="MeasurementList">
    <h2>Measurements</h2>
    <xsl:if test="not(Measurement)"><p>No measurement is chosen for the report.</p></xsl:if>
    <xsl:for-each select="Measurement">
      <div class="measurement">
        <h3>Measurement <xsl:value-of select="position()"/></h3>
        <table class="fields">
          <tr><th>Execution</th><td><xsl:value-of select="@Execution"/></td></tr>
          <tr><th>Instrument S/N</th><td><xsl:value-of select="@InstrumentSN"/></td></tr>
        </table>
        <xsl:apply-templates select="Conditions"/>
        <xsl:apply-templates select="Configurations"/>
        <div class="images">
          <xsl:for-each select="ImageFile/@Varied[. != ''] | ImageFile/@Phase[. != '']">
            <img src="{.}" alt="{.}"/>
          </xsl:for-each>
        </div>
      </div>
    </xsl:for-each>
  </xsl:template>

  <xsl:template match="Conditions">
    <h3>Measurement Conditions</h3>
    <table class="fields">
      <tr><th>Operator</th><td><xsl:value-of select="@Operator"/></td></tr>
      <tr><th>Supervisor</th><td><xsl:value-of select="@Supervisor"/></td></tr>
      <tr><th>Job Number</th><td><xsl:value-of select="@JobNumber"/></td></tr>
      <tr><th>Oil Temperature</th><td><xsl:value-of select="@OilTemperature"/></td></tr>
      <tr><th>Ambient Temperature</th><td><xsl:value-of select="@AmbientTemperature"/></td></tr>
      <tr><th>Ambient Humidity</th><td><xsl:value-of select="@AmbientHumidity"/><xsl:if test="@AmbientHumidity != ''"> %</xsl:if></td></tr>
    </table>
  </xsl:template>

  <xsl:template match="Configurations">
    <h3>Measurement Setup</h3>
    <table class="fields">
      <tr><th>Source</th><td><xsl:value-of select="@SourceConnected"/></td></tr>
      <tr><th>Receiver</th><td><xsl:value-of select="@ReceiverConnected"/></td></tr>
      <tr><th>Grounded</th><td><xsl:value-of select="@Grounded"/></td></tr>
      <tr><th>Short-circuited</th><td><xsl:value-of select="@ShortCircuited"/></td></tr>
      <tr><th>Tap Position</th><td><xsl:value-of select="@TapPosition"/></td></tr>
      <tr><th>Voltage</th><td><xsl:value-of select="@Voltage"/><xsl:if test="@Voltage != ''"> Vpp</xsl:if></td></tr>
      <tr><th>Input Impedance</th><td>
        <xsl:choose>
          <xsl:when test="@InputImpedance = '50'">50 &#937;</xsl:when>
          <xsl:when test="@InputImpedance = '1000000'">1 M&#937;</xsl:when>
          <xsl:otherwise><xsl:value-of select="@InputImpedance"/></xsl:otherwise>
        </xsl:choose>
      </td></tr>
      <tr><th>Zero Calibration</th><td>
        <xsl:choose>
          <xsl:when test="@ZeroCalibration = '0'">No</xsl:when>
          <xsl:otherwise>Yes</xsl:otherwise>
        </xsl:choose>
      </td></tr>
    </table>
    <table>
      <tr><th>Stage</th><th>Start Frequency</th><th>Stop Frequency</th><th>Sweep Mode</th><th>Points</th></tr>
      <xsl:for-each select="Stages/Stage">
        <tr>
          <td><xsl:value-of select="position()"/></td>
          <td><xsl:value-of select="@StartFrequency"/> Hz</td>
          <td><xsl:value-of select="@StopFrequency"/> Hz</td>
          <td><xsl:value-of select="@SweepMode"/></td>
          <td><xsl:value-of select="@PointsPerSweep"/></td>
        </tr>
      </xsl:for-each>
    </table>
    <xsl:apply-templates select="Notes"/>
  </xsl:template>
</xsl:stylesheet>
