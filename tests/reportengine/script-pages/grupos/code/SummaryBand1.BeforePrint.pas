procedure SummaryBand1BeforePrint;
var
  Dia, Mes, Ano: Integer;
begin
  DecodeDate(Report.PrintDateTime, Ano, Mes, Dia);
  MemoNotas.Lines.Clear;
  MemoNotas.Lines.Add('Impresso em ' + FormatDateTime('dd/mm/yyyy', Report.PrintDateTime));
  MemoNotas.Lines.Add('Mês ' + IntToStr(Mes) + ' de ' + IntToStr(Ano));
end;
