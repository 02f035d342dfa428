#!/usr/bin/env python3
"""An independent SOAP client, generated at run time from the server's own
WSDL, lists, inserts and updates catalogue rows and is refused writes through
the reading providers. Usage: wsdl_client.py PATH-TO-brivola-appserver"""
import re
import subprocess
import sys
import tempfile

import zeep

FIELDS = (
    '<FIELD attrname="IDRELATORIO" fieldtype="i4" required="true"/>'
    '<FIELD attrname="NOME" fieldtype="string" WIDTH="50"/>'
    '<FIELD attrname="TIPO" fieldtype="string" WIDTH="15"/>'
    '<FIELD attrname="ARQUIVO" fieldtype="bin.hex" SUBTYPE="Binary"/>'
    '<FIELD attrname="STATUS" fieldtype="string" SUBTYPE="FixedChar" WIDTH="1"/>'
)


def delta(rows):
    return (
        '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
        '<DATAPACKET Version="2.0"><METADATA><FIELDS>' + FIELDS + "</FIELDS>"
        '<PARAMS DATASET_DELTA="1"/></METADATA><ROWDATA>' + rows + "</ROWDATA></DATAPACKET>"
    ).encode()


def rows_of(packet):
    body = packet.decode("utf-8").split("<ROWDATA>", 1)[1]
    return [dict(re.findall(r'(\w+)="([^"]*)"', row)) for row in re.findall(r"<ROW ([^>]*)/>", body)]


def check(condition, what):
    if not condition:
        print("FAILED:", what)
        sys.exit(1)
    print("ok:", what)


def main():
    with tempfile.TemporaryDirectory() as data:
        server = subprocess.Popen([sys.argv[1], "--data", data], stdout=subprocess.PIPE, text=True)
        try:
            address = server.stdout.readline().strip().removeprefix("listening on http://")
            run(address)
        finally:
            server.terminate()
            server.wait(timeout=30)


def run(address):
    client = zeep.Client(f"http://{address}/brivola/quindar.dll/wsdl/IAppServerSOAP")
    service = client.create_service(
        "{urn:IAppServerSOAP}IAppServerSOAPbinding",
        f"http://{address}/brivola/quindar.dll/soap/IDmServer",
    )

    def fetch(command, params=None):
        answer = service.SAS_GetRecords(
            ProviderName="DspCadRelatorios", Count=-1, Options=1, CommandText=command,
            Params={"Param": params} if params else None, OwnerData="")
        return rows_of(answer["return"])

    def apply(provider, rows):
        return service.SAS_ApplyUpdates(
            ProviderName=provider, Delta=delta(rows), MaxErrors=0, OwnerData="")

    listed = fetch(
        "select IDRELATORIO, NOME from RELATORIOS WHERE STATUS='A' AND TIPO=:TIPO ORDER BY NOME",
        [{"_value_1": "VENDA", "name": "TIPO", "dataType": "String", "paramType": "Input"}])
    check(len(listed) > 0 and all("NOME" in row for row in listed), "lists the active VENDA layouts")

    insert = '<ROW RowState="4" IDRELATORIO="0" NOME="Cliente WSDL" TIPO="VENDA" ARQUIVO="AAEC" STATUS="A"/>'
    answer = apply("DspCadRelatorios", insert)
    check(answer.ErrorCount == 0 and not answer["return"], "inserts a row")
    stored = fetch("select IDRELATORIO, STATUS from RELATORIOS where NOME='Cliente WSDL'")
    check(len(stored) == 1 and stored[0]["IDRELATORIO"] != "0", "the server gave the row its key")

    key = stored[0]["IDRELATORIO"]
    image = f'IDRELATORIO="{key}" NOME="Cliente WSDL" TIPO="VENDA" ARQUIVO="AAEC"'
    answer = apply("DspCadRelatorios",
                   f'<ROW RowState="1" {image} STATUS="A"/><ROW RowState="8" {image} STATUS="I"/>')
    check(answer.ErrorCount == 0, "updates the row")
    check(fetch(f"select STATUS from RELATORIOS where IDRELATORIO={key}") == [{"STATUS": "I"}],
          "the update is stored")

    for provider in ("DspPesquisa", "DspNorvex"):
        try:
            apply(provider, insert)
            check(False, f"a write through {provider} is refused")
        except zeep.exceptions.Fault as fault:
            check(provider in fault.message, f"a write through {provider} is refused")
    check(len(fetch("select IDRELATORIO from RELATORIOS where NOME='Cliente WSDL'")) == 1,
          "the refused writes stored nothing")


if __name__ == "__main__":
    main()
