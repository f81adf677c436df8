<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>AboutDialog</name>
    <message>
        <source>About</source>
        <translation>Über</translation>
    </message>
    <message>
        <source>Corvane Report Viewer</source>
        <translation>Corvane Berichtsbetrachter</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>Corvane Report Viewer %1
Access report viewer for network operators.
</source>
        <translation>Corvane Berichtsbetrachter %1
Zugriffsbericht-Betrachter für Netzwerkbetreiber.
</translation>
    </message>
    <message>
        <source>Corvane Report Viewer logo</source>
        <translation>Logo des Corvane Report Viewer</translation>
    </message>
</context>
<context>
    <name>ActivityWindow</name>
    <message>
        <source>Activity</source>
        <translation>Aktivität</translation>
    </message>
    <message>
        <source>&amp;Copy Chart</source>
        <translation>Diagramm &amp;kopieren</translation>
    </message>
    <message>
        <source>&amp;Save as PNG...</source>
        <translation>Als PNG &amp;speichern...</translation>
    </message>
    <message>
        <source>Counting the rows...</source>
        <translation>Die Zeilen werden gezählt...</translation>
    </message>
    <message>
        <source>The rows could not be counted: %1</source>
        <translation>Die Zeilen konnten nicht gezählt werden: %1</translation>
    </message>
    <message>
        <source>1 row without a readable time</source>
        <translation>1 Zeile ohne lesbare Zeit</translation>
    </message>
    <message>
        <source>%1 rows without a readable time</source>
        <translation>%1 Zeilen ohne lesbare Zeit</translation>
    </message>
    <message>
        <source>No rows to count.</source>
        <translation>Keine Zeilen zu zählen.</translation>
    </message>
    <message>
        <source>Rows</source>
        <translation>Zeilen</translation>
    </message>
    <message>
        <source>Minute</source>
        <translation>Minute</translation>
    </message>
    <message>
        <source>10 minutes</source>
        <translation>10 Minuten</translation>
    </message>
    <message>
        <source>Hour</source>
        <translation>Stunde</translation>
    </message>
    <message>
        <source>Day</source>
        <translation>Tag</translation>
    </message>
    <message>
        <source>Week (from Monday)</source>
        <translation>Woche (ab Montag)</translation>
    </message>
    <message>
        <source>Month</source>
        <translation>Monat</translation>
    </message>
    <message>
        <source>Week of %1</source>
        <translation>Woche vom %1</translation>
    </message>
    <message>
        <source>%1 to %2</source>
        <translation>%1 bis %2</translation>
    </message>
    <message>
        <source>%1: 1 row</source>
        <translation>%1: 1 Zeile</translation>
    </message>
    <message>
        <source>%1: %2 rows</source>
        <translation>%1: %2 Zeilen</translation>
    </message>
    <message>
        <source>Save Chart</source>
        <translation>Diagramm speichern</translation>
    </message>
    <message>
        <source>PNG Image (*.png);;All Files (*)</source>
        <translation>PNG-Bild (*.png);;Alle Dateien (*)</translation>
    </message>
    <message>
        <source>The chart could not be written to %1.</source>
        <translation>Das Diagramm konnte nicht nach %1 geschrieben werden.</translation>
    </message>
    <message>
        <source>&amp;Logarithmic Scale</source>
        <translation>&amp;Logarithmische Skala</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Rows over time</source>
        <translation>Zeilen im Zeitverlauf</translation>
    </message>
    <message>
        <source>%1 more</source>
        <translation>%1 weitere</translation>
    </message>
    <message>
        <source>Rows only in %1</source>
        <translation>Zeilen nur in %1</translation>
    </message>
    <message>
        <source>, </source>
        <translation>, </translation>
    </message>
</context>
<context>
    <name>ExportTarget</name>
    <message>
        <source>The file is the open report or one of its files.</source>
        <translation>Die Datei ist der geöffnete Bericht oder eine seiner Dateien.</translation>
    </message>
    <message>
        <source>The file is not a regular file.</source>
        <translation>Die Datei ist keine gewöhnliche Datei.</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Corvane Report Viewer</source>
        <translation>Corvane Berichtsbetrachter</translation>
    </message>
    <message>
        <source>Filters</source>
        <translation>Filter</translation>
    </message>
    <message>
        <source>Search Filte&amp;r:</source>
        <translation>Suchfilte&amp;r:</translation>
    </message>
    <message>
        <source>&amp;Like</source>
        <translation>Enthä&amp;lt</translation>
    </message>
    <message>
        <source>E&amp;xact</source>
        <translation>E&amp;xakt</translation>
    </message>
    <message>
        <source>&amp;Search</source>
        <translation>&amp;Suchen</translation>
    </message>
    <message>
        <source>Search Criteria:</source>
        <translation>Suchkriterien:</translation>
    </message>
    <message>
        <source>Sho&amp;w All Entries</source>
        <translation>&amp;Alle Einträge anzeigen</translation>
    </message>
    <message>
        <source>Entries</source>
        <translation>Einträge</translation>
    </message>
    <message>
        <source>&amp;Clear</source>
        <translation>&amp;Zurücksetzen</translation>
    </message>
    <message>
        <source>Show Results as &amp;Grouped</source>
        <translation>Ergebnisse &amp;gruppiert anzeigen</translation>
    </message>
    <message>
        <source>Entry Detail</source>
        <translation>Eintragsdetails</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>&amp;Bearbeiten</translation>
    </message>
    <message>
        <source>&amp;Tools</source>
        <translation>&amp;Extras</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>&amp;Beenden</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Programm beenden</translation>
    </message>
    <message>
        <source>Ctrl+Q</source>
        <translation>Ctrl+Q</translation>
    </message>
    <message>
        <source>&amp;About</source>
        <translation>Ü&amp;ber</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Über das Programm</translation>
    </message>
    <message>
        <source>&amp;Open</source>
        <translation>Ö&amp;ffnen</translation>
    </message>
    <message>
        <source>Open report file</source>
        <translation>Berichtsdatei öffnen</translation>
    </message>
    <message>
        <source>Search &amp;Filter</source>
        <translation>In &amp;Filtern suchen</translation>
    </message>
    <message>
        <source>Search Filter</source>
        <translation>In Filtern suchen</translation>
    </message>
    <message>
        <source>Ctrl+F</source>
        <translation>Ctrl+F</translation>
    </message>
    <message>
        <source>&amp;Reload</source>
        <translation>&amp;Neu laden</translation>
    </message>
    <message>
        <source>Read the report again</source>
        <translation>Den Bericht neu lesen</translation>
    </message>
    <message>
        <source>F5</source>
        <translation>F5</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>&amp;Schließen</translation>
    </message>
    <message>
        <source>Close report file</source>
        <translation>Berichtsdatei schließen</translation>
    </message>
    <message>
        <source>&amp;Options...</source>
        <translation>&amp;Einstellungen...</translation>
    </message>
    <message>
        <source>Program options</source>
        <translation>Programmeinstellungen</translation>
    </message>
    <message>
        <source>Search &amp;Entry</source>
        <translation>In &amp;Einträgen suchen</translation>
    </message>
    <message>
        <source>Search Entry</source>
        <translation>In Einträgen suchen</translation>
    </message>
    <message>
        <source>Ctrl+E</source>
        <translation>Ctrl+E</translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation>&amp;Kopieren</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Kopieren</translation>
    </message>
    <message>
        <source>Ctrl+C</source>
        <translation>Ctrl+C</translation>
    </message>
    <message>
        <source>&amp;Open Address in Browser</source>
        <translation>Adresse im &amp;Browser öffnen</translation>
    </message>
    <message>
        <source>Open Address in Browser</source>
        <translation>Adresse im Browser öffnen</translation>
    </message>
    <message>
        <source>&amp;Open Link in Browser</source>
        <translation>Link im &amp;Browser öffnen</translation>
    </message>
    <message>
        <source>Open Link in Browser</source>
        <translation>Link im Browser öffnen</translation>
    </message>
    <message>
        <source>&amp;Export Report</source>
        <translation>Bericht &amp;exportieren</translation>
    </message>
    <message>
        <source>Export report in CSV format</source>
        <translation>Bericht im CSV-Format exportieren</translation>
    </message>
    <message>
        <source>ID</source>
        <translation>ID</translation>
    </message>
    <message>
        <source>Date / Time</source>
        <translation>Datum / Uhrzeit</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>Adresse</translation>
    </message>
    <message>
        <source>IP Address</source>
        <translation>IP-Adresse</translation>
    </message>
    <message>
        <source>Account ID</source>
        <translation>Konto-ID</translation>
    </message>
    <message>
        <source>Username</source>
        <translation>Benutzername</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Vorname</translation>
    </message>
    <message>
        <source>Surname</source>
        <translation>Nachname</translation>
    </message>
    <message>
        <source>Social ID</source>
        <translation>Sozialversicherungsnummer</translation>
    </message>
    <message>
        <source>MAC Address</source>
        <translation>MAC-Adresse</translation>
    </message>
    <message>
        <source>Address Detail</source>
        <translation>Vollständige Adresse</translation>
    </message>
    <message>
        <source>Action</source>
        <translation>Aktion</translation>
    </message>
    <message>
        <source>Method</source>
        <translation>Methode</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Größe</translation>
    </message>
    <message>
        <source>Weight</source>
        <translation>Gewichtung</translation>
    </message>
    <message>
        <source>Category</source>
        <translation>Kategorie</translation>
    </message>
    <message>
        <source>Group No.</source>
        <translation>Gruppen-Nr.</translation>
    </message>
    <message>
        <source>Return Code</source>
        <translation>Rückgabecode</translation>
    </message>
    <message>
        <source>Mime Type</source>
        <translation>MIME-Typ</translation>
    </message>
    <message>
        <source>Group Name</source>
        <translation>Gruppenname</translation>
    </message>
    <message>
        <source>Connection</source>
        <translation>Verbindungen</translation>
    </message>
    <message>
        <source>Bytes</source>
        <translation>Datenmenge</translation>
    </message>
    <message>
        <source>Share</source>
        <translation>Anteil</translation>
    </message>
    <message numerus="yes">
        <source>Exported %Ln row(s) to %1.</source>
        <translation>
            <numerusform>%Ln Zeile nach %1 exportiert.</numerusform>
            <numerusform>%Ln Zeilen nach %1 exportiert.</numerusform>
        </translation>
    </message>
    <message>
        <source>Export to %1 failed: %2</source>
        <translation>Export nach %1 fehlgeschlagen: %2</translation>
    </message>
    <message>
        <source>Export Report</source>
        <translation>Bericht exportieren</translation>
    </message>
    <message>
        <source>Comma Separated Values File (*.csv);;All Files (*)</source>
        <translation>CSV-Datei mit kommagetrennten Werten (*.csv);;Alle Dateien (*)</translation>
    </message>
    <message>
        <source>Showing results as grouped by %1, %2, %3, %4</source>
        <translation>Ergebnisse gruppiert nach %1, %2, %3, %4</translation>
    </message>
    <message>
        <source>Showing results as grouped by %1, %2, %3</source>
        <translation>Ergebnisse gruppiert nach %1, %2, %3</translation>
    </message>
    <message>
        <source>Can not open file</source>
        <translation>Datei kann nicht geöffnet werden</translation>
    </message>
    <message>
        <source>Can not open report file.</source>
        <translation>Die Berichtsdatei kann nicht geöffnet werden.</translation>
    </message>
    <message>
        <source>Open Report File</source>
        <translation>Berichtsdatei öffnen</translation>
    </message>
    <message>
        <source>Corvane Report File (*.cvr);;All Files (*)</source>
        <translation>Corvane-Berichtsdatei (*.cvr);;Alle Dateien (*)</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Reading the entry...</source>
        <translation>Eintrag wird gelesen...</translation>
    </message>
    <message>
        <source>Reading entries...</source>
        <translation>Einträge werden gelesen...</translation>
    </message>
    <message>
        <source>Listing %L1 rows...</source>
        <translation>%L1 Zeilen werden aufgelistet...</translation>
    </message>
    <message>
        <source>The report has changed since it was opened.</source>
        <translation>Der Bericht hat sich seit dem Öffnen geändert.</translation>
    </message>
    <message>
        <source>Searching %1...</source>
        <translation>%1 wird durchsucht...</translation>
    </message>
    <message>
        <source>Sorting by %1...</source>
        <translation>Sortieren nach %1...</translation>
    </message>
    <message>
        <source>Exporting...</source>
        <translation>Exportieren...</translation>
    </message>
    <message>
        <source>The entries could not be read.</source>
        <translation>Die Einträge konnten nicht gelesen werden.</translation>
    </message>
    <message>
        <source>The export was cancelled.</source>
        <translation>Der Export wurde abgebrochen.</translation>
    </message>
    <message>
        <source>Counting %1...</source>
        <translation>%1 wird gezählt...</translation>
    </message>
    <message>
        <source>Grouping...</source>
        <translation>Gruppieren...</translation>
    </message>
    <message>
        <source>The file is not a plain file.</source>
        <translation>Die Datei ist keine gewöhnliche Datei.</translation>
    </message>
    <message>
        <source>Opening %1...</source>
        <translation>%1 wird geöffnet...</translation>
    </message>
    <message>
        <source>Exporting... %L1 rows</source>
        <translation>Exportieren... %L1 Zeilen</translation>
    </message>
    <message>
        <source>The action was cancelled.</source>
        <translation>Der Vorgang wurde abgebrochen.</translation>
    </message>
    <message>
        <source>The filter values could not be read: %1</source>
        <translation>Die Filterwerte konnten nicht gelesen werden: %1</translation>
    </message>
    <message>
        <source>The entries could not be read: %1</source>
        <translation>Die Einträge konnten nicht gelesen werden: %1</translation>
    </message>
    <message>
        <source>%1 %2 s</source>
        <translation>%1 %2 s</translation>
    </message>
    <message>
        <source>The report %1 no longer exists.</source>
        <translation>Den Bericht %1 gibt es nicht mehr.</translation>
    </message>
    <message>
        <source>&amp;Activity</source>
        <translation>&amp;Aktivität</translation>
    </message>
    <message>
        <source>Chart of the entries over time</source>
        <translation>Diagramm der Einträge über die Zeit</translation>
    </message>
    <message>
        <source>Counting the entries over time</source>
        <translation>Die Einträge werden über die Zeit gezählt</translation>
    </message>
    <message>
        <source>%1 without a value</source>
        <translation>%1 ohne Wert</translation>
    </message>
    <message>
        <source>%1 %2</source>
        <translation>%1 %2</translation>
    </message>
    <message>
        <source>%1 contains %2</source>
        <translation>%1 enthält %2</translation>
    </message>
    <message>
        <source>%1 is %2</source>
        <translation>%1 ist %2</translation>
    </message>
    <message>
        <source>Activity: all entries</source>
        <translation>Aktivität: alle Einträge</translation>
    </message>
    <message>
        <source>Activity: %1</source>
        <translation>Aktivität: %1</translation>
    </message>
    <message>
        <source>, </source>
        <translation>, </translation>
    </message>
    <message>
        <source>Se&amp;arch:</source>
        <translation>S&amp;uche:</translation>
    </message>
    <message>
        <source>Cancel: %1</source>
        <translation>Abbrechen: %1</translation>
    </message>
    <message>
        <source>No rows match</source>
        <translation>Keine passenden Zeilen</translation>
    </message>
    <message>
        <source>%L1 groups so far...</source>
        <translation>%L1 Gruppen bisher...</translation>
    </message>
    <message>
        <source>%L1 rows so far...</source>
        <translation>%L1 Zeilen bisher...</translation>
    </message>
    <message>
        <source>1 group</source>
        <translation>1 Gruppe</translation>
    </message>
    <message>
        <source>%L1 groups</source>
        <translation>%L1 Gruppen</translation>
    </message>
    <message>
        <source>1 row</source>
        <translation>1 Zeile</translation>
    </message>
    <message>
        <source>%L1 rows</source>
        <translation>%L1 Zeilen</translation>
    </message>
    <message>
        <source>%1 of %2</source>
        <translation>%1 von %2</translation>
    </message>
    <message>
        <source>Fro&amp;m</source>
        <translation>Vo&amp;n</translation>
    </message>
    <message>
        <source>yyyy-MM-dd HH:mm</source>
        <translation>JJJJ-MM-TT SS:mm</translation>
    </message>
    <message>
        <source>T&amp;o</source>
        <translation>B&amp;is</translation>
    </message>
    <message>
        <source>before %1</source>
        <translation>vor %1</translation>
    </message>
    <message>
        <source>from %1</source>
        <translation>ab %1</translation>
    </message>
    <message>
        <source>%1 to %2</source>
        <translation>%1 bis %2</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a time: type a day, a minute or a second, such as 2024-03-05 09:00.</source>
        <translation>„%1“ ist keine Zeit: Geben Sie einen Tag, eine Minute oder eine Sekunde ein, etwa 2024-03-05 09:00.</translation>
    </message>
    <message>
        <source>&quot;To&quot; must be a later time than &quot;From&quot;.</source>
        <translation>„Bis“ muss eine spätere Zeit sein als „Von“.</translation>
    </message>
    <message>
        <source>From</source>
        <translation>Von</translation>
    </message>
    <message>
        <source>To</source>
        <translation>Bis</translation>
    </message>
</context>
<context>
    <name>OptionsDialog</name>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>External Applications</source>
        <translation>Externe Anwendungen</translation>
    </message>
    <message>
        <source>&amp;Web Browser:</source>
        <translation>&amp;Webbrowser:</translation>
    </message>
    <message>
        <source>firefox</source>
        <translation>firefox</translation>
    </message>
    <message>
        <source>Select &amp;File...</source>
        <translation>&amp;Datei auswählen...</translation>
    </message>
    <message>
        <source>CSV Settings</source>
        <translation>CSV-Einstellungen</translation>
    </message>
    <message>
        <source>First row contains header</source>
        <translation>Erste Zeile enthält die Spaltenüberschriften</translation>
    </message>
    <message>
        <source>Use &amp;semicolon ( ; ) as delimiter</source>
        <translation>&amp;Semikolon ( ; ) als Trennzeichen verwenden</translation>
    </message>
    <message>
        <source>Use &amp;comma ( , ) as delimiter</source>
        <translation>&amp;Komma ( , ) als Trennzeichen verwenden</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
    <message>
        <source>Options</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Select File</source>
        <translation>Datei auswählen</translation>
    </message>
    <message>
        <source>All Files (*)</source>
        <translation>Alle Dateien (*)</translation>
    </message>
</context>
<context>
    <name>ReportConnection</name>
    <message>
        <source>The report is not open.</source>
        <translation>Der Bericht ist nicht geöffnet.</translation>
    </message>
</context>
<context>
    <name>ValueText</name>
    <message>
        <source>(no value)</source>
        <translation>(kein Wert)</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Try &apos;%1 --help&apos; for more information.</source>
        <translation>„%1 --help“ zeigt weitere Informationen.</translation>
    </message>
    <message>
        <source>Desktop viewer for access reports.</source>
        <translation>Desktop-Betrachter für Zugriffsberichte.</translation>
    </message>
    <message>
        <source>The report file to open.</source>
        <translation>Die zu öffnende Berichtsdatei.</translation>
    </message>
    <message>
        <source>Only one report can be opened at a time.</source>
        <translation>Es kann nur ein Bericht auf einmal geöffnet werden.</translation>
    </message>
</context>
</TS>
