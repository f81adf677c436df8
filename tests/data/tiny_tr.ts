<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<!-- A one-text translation: shows whether the program picked up a translation file. -->
<TS version="2.1" language="de_DE">
<context>
    <name>MainWindow</name>
    <message>
        <source>Corvane Report Viewer</source>
        <translation>Testbetrachter</translation>
    </message>
</context>
</TS>
