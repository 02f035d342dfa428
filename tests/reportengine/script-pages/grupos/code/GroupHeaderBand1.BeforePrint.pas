procedure GroupHeaderBand1BeforePrint;
begin
  LabelCliente.Caption := 'Cliente: ' + PipeMaster['CLIENTE'];
  LabelCliente.Font.Bold := True;
end;
