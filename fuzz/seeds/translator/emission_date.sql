select data_emissao_relatorio
  from talva_pec.parametros
  where codigo_empresa = :codigo_empresa