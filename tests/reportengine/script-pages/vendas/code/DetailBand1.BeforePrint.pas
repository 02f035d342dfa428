procedure DetailBand1BeforePrint;
begin
  Inc(Contador);
  LabelNumero.Caption := IntToStr(Contador) + 'º';
  LabelAlerta.Visible := PipeMaster['VALOR'] > 1000;
  DBTextValor.Font.Bold := PipeMaster['VALOR'] >= 1000;
end;
